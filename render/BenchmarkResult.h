#pragma once

#include <QList>
#include <QString>

// One screen render after a benchmark edit: the render thread's CPU time and the device memory
// the render used.
struct BenchmarkSample
{
    double milliseconds = 0.0;
    double megabytes = 0.0;
};

// The samples of one script step, one per repetition of its test case. A repetition whose edit
// could not run or left nothing to render counts as skipped instead.
struct BenchmarkStepResult
{
    QString name;
    QList<BenchmarkSample> samples;
    int skipped = 0;
};

// The steps of one test case, such as "12MP", in script order.
struct BenchmarkTestResult
{
    QString name;
    QList<BenchmarkStepResult> steps;
};
