__kernel void Unused(__global float *out) { out[0] = 0.0f; }
//#include <:/tests/Gain.cl
