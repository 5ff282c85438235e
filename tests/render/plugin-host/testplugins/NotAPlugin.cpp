// A shared library without plug-in metadata, as other libraries beside the program are.
extern "C" int notAPluginAnswer()
{
    return 42;
}
