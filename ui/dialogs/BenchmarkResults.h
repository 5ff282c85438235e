#pragma once

#include <QDialog>

class QPlainTextEdit;

// Shows the figures of a finished benchmark run as selectable, read-only text.
class BenchmarkResults : public QDialog
{
    Q_OBJECT

public:
    explicit BenchmarkResults(const QString &text, QWidget *parent = nullptr);

private:
    QPlainTextEdit *m_results = nullptr;
};
