//#include <:/effects/common/Color.cl>

// Runs the shared blend function on lists of colour pairs.
__kernel void Blend(__global const float4 *base, __global const float4 *blend, __global const int *modes,
                    __global const float *opacities, __global float4 *result, int workingSpace)
{
    const int i = get_global_id(0);
    result[i] = blendColors(modes[i], base[i], blend[i], opacities[i], (float2)(i + 0.5f, 0.5f), workingSpace);
}
