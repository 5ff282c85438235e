#pragma once

#include "app/Application.h"

// The program's application object with the test's own options kept out of its command-line parser
// (QTest's options are not the program's), so windows and panels find the image cache, the action
// controller and the style helper as in the program.
class ProgramTestApplication : public App::Application
{
public:
    ProgramTestApplication(int &, char **argv)
        : App::Application(programArgumentCount(), argv)
    {
    }

private:
    // The parser sees the program's name only; the count lives as long as the application.
    static int &programArgumentCount()
    {
        static int count = 1;
        return count;
    }
};
