// For effects that write their whole output image themselves and composite with the layer's pixels.

// Whether a position lies within the pixel centres of an area of size pixels.
bool withinPixelCentres(float2 position, int2 size)
{
    return position.x >= 0.5f && position.y >= 0.5f && position.x <= size.x - 0.5f && position.y <= size.y - 0.5f;
}

// Whether the launch's pixel p is one to compute: false beyond the output image, and beyond its
// valid area outPx, whose pixels it writes transparent.
bool effectOutputPixel(write_only image2d_t output, int2 p, int2 outPx)
{
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return false;
    if (p.x >= outPx.x || p.y >= outPx.y) {
        write_imagef(output, p, (float4)(0.0f));
        return false;
    }
    return true;
}

// Writes the premultiplied colour c with straight alpha, as the images hold it.
void writeStraightAlpha(write_only image2d_t output, int2 p, float4 c)
{
    write_imagef(output, p, c.w > 0.0f ? (float4)(c.xyz / c.w, c.w) : c);
}
