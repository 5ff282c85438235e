#pragma once

#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// Runs a file dialog over owner, set up by prepare, and returns the files chosen; empty when the
// dialog is cancelled. The dialog's own event loop lets anything happen meanwhile, owner's deletion
// included: the dialog then goes with owner and the result is empty too, so a caller that belongs
// to owner returns at once without touching itself.
QStringList modalFileChoice(QWidget *owner, const std::function<void(QFileDialog &)> &prepare);
