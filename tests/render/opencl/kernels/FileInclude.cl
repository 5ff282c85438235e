// Two directives: a resource and a file beside the running test.
//#include <:/tests/Gain.cl>
//#include <included/Offset.cl>
__kernel void AddOffset(__global float *out)
{
    if (get_global_id(0) == 0 && get_global_id(1) == 0)
        out[0] = gainOffset((float4)(1.0f), 2.0f, includedOffset()).x;
}
