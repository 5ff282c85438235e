//#include <:/effects/common/Color.cl>

// Runs the shared blend function on lists of colour pairs.
__kernel void Blend(__global const float4 *base, __global const float4 *blend, __global const int *modes,
                    __global const float *opacities, __global float4 *result, int workingSpace)
{
    const int i = get_global_id(0);
    result[i] = blendColors(modes[i], base[i], blend[i], opacities[i], (float2)(i + 0.5f, 0.5f), workingSpace);
}

// The transfer curves and the power on one colour per work item, each by the scalar and by the
// vector function: encoded, decoded and raised to the exponents' powers, scalar results first.
__kernel void TransferLanes(__global const float4 *colours, __global const float4 *exponents, __global float4 *result,
                            int workingSpace)
{
    const int i = get_global_id(0);
    const float4 c = colours[i];
    const float4 e = exponents[i];
    result[6 * i] = encodeWorkingSpace(c, workingSpace);
    result[6 * i + 1] = encodeWorkingSpaceVector(c, workingSpace);
    result[6 * i + 2] = decodeWorkingSpace(c, workingSpace);
    result[6 * i + 3] = decodeWorkingSpaceVector(c, workingSpace);
    result[6 * i + 4] = (float4)(colorPower(c.x, e.x), colorPower(c.y, e.y), colorPower(c.z, e.z), colorPower(c.w, e.w));
    result[6 * i + 5] = colorPowerx4(c, e);
}
