// Included in front of Arithmetic.cl.
float4 gainOffset(float4 value, float gain, float offset)
{
    return value * gain + offset;
}
