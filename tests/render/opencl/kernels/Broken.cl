__kernel void Broken(__global float *out)
{
    out[0] = undefinedName;
}
