// Does not compile: the registry tests need a plug-in program that fails to build.
__kernel void Fill(__write_only image2d_t output)
{
    this is not OpenCL C;
}
