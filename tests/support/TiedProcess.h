#pragma once

#include <QProcess>

// A program a test starts that ends with the test: the system stops it when the thread that started
// it ends, also when the test crashes and leaves no code to stop it. Start it from the main thread.
class TiedProcess : public QProcess
{
    Q_OBJECT

public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};
