//#include <:/tests/DoesNotExist.cl>
__kernel void Unused(__global float *out) { out[0] = 0.0f; }
