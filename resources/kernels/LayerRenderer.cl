// Kernels of the layer renderer: a layer's own pixels (image file, solid colour, text coverage,
// the backdrop for adjustment layers), the reduction to the render scale, layer masks and the
// blend of an effect's output with its input by the effect's mask. Images are RGBA, linear in the
// working space, row 0 at the bottom.

//#include <:/kernels/Color.cl>
//#include <:/kernels/LayerRendererArguments.h>

__constant sampler_t layerLinearSampler = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP | CLK_FILTER_LINEAR;
__constant sampler_t layerTableSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

// The texel at a pixel position of an RGBA image, transparent outside it, as the nearest clamping
// sampler gives it. Read without a sampler, whose addressing costs several times the fetch on the
// CPU devices.
float4 layerTexel(__read_only image2d_t image, int2 position)
{
    const bool inside = all(position >= (int2)(0)) && position.x < get_image_width(image) &&
                        position.y < get_image_height(image);
    return inside ? read_imagef(image, position) : (float4)(0.0f);
}

// True outside the layer's own pixels. The image's pixels beyond the layer are cleared here, in
// the same pass, so the image needs no fill of its own before the layer is drawn.
static bool layerOutside(int2 position, int2 size, __write_only image2d_t output)
{
    if (position.x >= get_image_width(output) || position.y >= get_image_height(output))
        return true;
    if (position.x >= size.x || position.y >= size.y) {
        write_imagef(output, position, (float4)(0.0f));
        return true;
    }
    return false;
}

// The sRGB decode of every 8-bit value: the common case of image files without a pow() per channel.
__constant float layerSrgbDecode8[256] = {
    0.0f, 0.000303526984f, 0.000607053967f, 0.000910580951f, 0.00121410793f, 0.00151763492f, 0.0018211619f, 0.00212468888f,
    0.00242821587f, 0.00273174285f, 0.00303526984f, 0.00334653576f, 0.00367650732f, 0.00402471702f, 0.00439144204f, 0.00477695348f,
    0.0051815167f, 0.00560539162f, 0.00604883302f, 0.00651209079f, 0.00699541019f, 0.00749903204f, 0.00802319299f, 0.00856812562f,
    0.0091340587f, 0.00972121732f, 0.010329823f, 0.010960094f, 0.0116122452f, 0.0122864884f, 0.0129830323f, 0.013702083f,
    0.0144438436f, 0.0152085144f, 0.0159962934f, 0.0168073758f, 0.0176419545f, 0.0185002201f, 0.019382361f, 0.0202885631f,
    0.0212190104f, 0.0221738848f, 0.0231533662f, 0.0241576324f, 0.0251868596f, 0.0262412219f, 0.0273208916f, 0.0284260395f,
    0.0295568344f, 0.0307134437f, 0.0318960331f, 0.0331047666f, 0.0343398068f, 0.0356013149f, 0.0368894504f, 0.0382043716f,
    0.0395462353f, 0.0409151969f, 0.0423114106f, 0.0437350293f, 0.0451862044f, 0.0466650863f, 0.0481718242f, 0.049706566f,
    0.0512694584f, 0.052860647f, 0.0544802764f, 0.05612849f, 0.0578054302f, 0.0595112382f, 0.0612460542f, 0.0630100177f,
    0.0648032667f, 0.0666259386f, 0.0684781698f, 0.0703600957f, 0.0722718507f, 0.0742135684f, 0.0761853815f, 0.0781874218f,
    0.0802198203f, 0.0822827071f, 0.0843762115f, 0.086500462f, 0.0886555863f, 0.0908417112f, 0.0930589628f, 0.0953074666f,
    0.0975873471f, 0.0998987282f, 0.102241733f, 0.104616484f, 0.107023103f, 0.109461711f, 0.111932428f, 0.114435374f,
    0.116970668f, 0.119538428f, 0.122138772f, 0.124771818f, 0.12743768f, 0.130136477f, 0.132868322f, 0.13563333f,
    0.138431615f, 0.141263291f, 0.144128471f, 0.147027266f, 0.14995979f, 0.152926152f, 0.155926464f, 0.158960835f,
    0.162029376f, 0.165132195f, 0.1682694f, 0.171441101f, 0.174647404f, 0.177888416f, 0.181164244f, 0.184474995f,
    0.187820772f, 0.191201683f, 0.19461783f, 0.19806932f, 0.201556254f, 0.205078736f, 0.20863687f, 0.212230757f,
    0.2158605f, 0.2195262f, 0.223227957f, 0.226965874f, 0.230740049f, 0.234550582f, 0.238397574f, 0.242281122f,
    0.246201327f, 0.250158285f, 0.254152094f, 0.258182853f, 0.262250658f, 0.266355605f, 0.270497791f, 0.274677312f,
    0.278894263f, 0.28314874f, 0.287440838f, 0.29177065f, 0.296138271f, 0.300543794f, 0.304987314f, 0.309468923f,
    0.313988713f, 0.318546778f, 0.323143209f, 0.327778098f, 0.332451536f, 0.337163615f, 0.341914425f, 0.346704056f,
    0.3515326f, 0.356400144f, 0.36130678f, 0.366252596f, 0.37123768f, 0.376262123f, 0.381326011f, 0.386429434f,
    0.391572478f, 0.396755231f, 0.40197778f, 0.407240212f, 0.412542613f, 0.417885071f, 0.42326767f, 0.428690497f,
    0.434153636f, 0.439657174f, 0.445201195f, 0.450785783f, 0.456411023f, 0.462077f, 0.467783796f, 0.473531496f,
    0.479320183f, 0.48514994f, 0.49102085f, 0.496932995f, 0.502886458f, 0.508881321f, 0.514917665f, 0.520995573f,
    0.527115126f, 0.533276404f, 0.539479489f, 0.545724461f, 0.552011402f, 0.55834039f, 0.564711506f, 0.571124829f,
    0.57758044f, 0.584078418f, 0.590618841f, 0.597201788f, 0.603827339f, 0.610495571f, 0.617206562f, 0.623960392f,
    0.630757136f, 0.637596874f, 0.644479682f, 0.651405637f, 0.658374817f, 0.665387298f, 0.672443157f, 0.67954247f,
    0.686685312f, 0.693871761f, 0.701101892f, 0.70837578f, 0.715693501f, 0.723055129f, 0.73046074f, 0.737910409f,
    0.74540421f, 0.752942217f, 0.760524505f, 0.768151147f, 0.775822218f, 0.783537792f, 0.79129794f, 0.799102738f,
    0.806952258f, 0.814846572f, 0.822785754f, 0.830769877f, 0.838799012f, 0.846873232f, 0.854992608f, 0.863157213f,
    0.871367119f, 0.879622397f, 0.887923118f, 0.896269353f, 0.904661174f, 0.913098652f, 0.921581856f, 0.930110858f,
    0.938685728f, 0.947306537f, 0.955973353f, 0.964686248f, 0.97344529f, 0.98225055f, 0.991102097f, 1.0f,
};

static float layerComponent(__global const uchar *row, int index, int format)
{
    switch (format) {
    case 0: return (float)row[index] / 255.0f;
    case 1: return (float)((__global const ushort *)row)[index] / 65535.0f;
    case 2: return (float)((__global const uint *)row)[index] / 4294967295.0f;
    case 3: return fmax((float)((__global const char *)row)[index] / 127.0f, -1.0f);
    case 4: return fmax((float)((__global const short *)row)[index] / 32767.0f, -1.0f);
    case 5: return fmax((float)((__global const int *)row)[index] / 2147483647.0f, -1.0f);
    default: return ((__global const float *)row)[index];
    }
}

static float4 layerFetch(__global const uchar *pixels, int2 position, int2 sourceSize, int pitch, int channels,
                         int componentFormat, int packed16)
{
    if (pixels == 0 || position.x < 0 || position.y < 0 || position.x >= sourceSize.x || position.y >= sourceSize.y)
        return (float4)(0.0f);
    __global const uchar *row = pixels + (size_t)position.y * (size_t)pitch;
    if (packed16 != 0) {
        const uint word = ((__global const ushort *)row)[position.x];
        if (packed16 == 1)
            return (float4)((float)((word & 0x7c00) >> 10) / 31.0f, (float)((word & 0x03e0) >> 5) / 31.0f,
                            (float)(word & 0x001f) / 31.0f, 1.0f);
        return (float4)((float)((word & 0xf800) >> 11) / 31.0f, (float)((word & 0x07e0) >> 5) / 63.0f,
                        (float)(word & 0x001f) / 31.0f, 1.0f);
    }
    const int first = position.x * channels;
    switch (channels) {
    case 1: {
        const float grey = layerComponent(row, first, componentFormat);
        return (float4)(grey, grey, grey, 1.0f);
    }
    case 2: {
        const float grey = layerComponent(row, first, componentFormat);
        return (float4)(grey, grey, grey, layerComponent(row, first + 1, componentFormat));
    }
    case 3:
        return (float4)(layerComponent(row, first, componentFormat), layerComponent(row, first + 1, componentFormat),
                        layerComponent(row, first + 2, componentFormat), 1.0f);
    case 4:
        return (float4)(layerComponent(row, first, componentFormat), layerComponent(row, first + 1, componentFormat),
                        layerComponent(row, first + 2, componentFormat), layerComponent(row, first + 3, componentFormat));
    default:
        return (float4)(0.0f);
    }
}

// The table keeps grid points beyond the working space's gamut, so colours near its edge interpolate
// right; the interpolated colour is clipped to the gamut only afterwards.
static float3 layerTableLookup(__read_only image3d_t table, float3 rgb)
{
    const float n = (float)get_image_width(table);
    const float steps = fmax(n - 1.0f, 1.0f);
    const float3 v = pow(clamp(rgb, 0.0f, 1.0f), 1.0f / 2.2f);
    const float3 corner = fmin(floor(v * steps), steps - 1.0f) / steps;
    const float3 f = clamp((v - corner) * steps, 0.0f, 1.0f);
    const float d = 1.0f / steps;
    // Normalised coordinates address texel centres, so each corner is moved half a texel in.
    const float3 scale = steps / n;
    const float3 base = corner * scale + 0.5f / n;
    const float3 step = d * scale;
    float4 c000 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y, base.z, 0.0f));
    float4 c100 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y, base.z, 0.0f));
    float4 c010 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y + step.y, base.z, 0.0f));
    float4 c110 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y + step.y, base.z, 0.0f));
    float4 c001 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y, base.z + step.z, 0.0f));
    float4 c101 = read_imagef(table, layerTableSampler, (float4)(base.x + step.x, base.y, base.z + step.z, 0.0f));
    float4 c011 = read_imagef(table, layerTableSampler, (float4)(base.x, base.y + step.y, base.z + step.z, 0.0f));
    float4 c111 = read_imagef(table, layerTableSampler,
                              (float4)(base.x + step.x, base.y + step.y, base.z + step.z, 0.0f));
    const float4 x00 = mix(c000, c100, f.x);
    const float4 x10 = mix(c010, c110, f.x);
    const float4 x01 = mix(c001, c101, f.x);
    const float4 x11 = mix(c011, c111, f.x);
    const float4 y0 = mix(x00, x10, f.y);
    const float4 y1 = mix(x01, x11, f.y);
    return clamp(mix(y0, y1, f.z).xyz, 0.0f, 1.0f);
}

// The layer kernels' parameters in the order of LayerRendererArguments.h.
__kernel void RenderSolid(__write_only image2d_t output, int2 size, float4 colour)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    write_imagef(output, position, colour);
}

// The colour of one source pixel in the working space: fetched, swapped, inverted, then converted by
// the table or the encoding.
static float4 layerImageColour(__global const uchar *pixels, __read_only image3d_t table, int useTable,
                               int workingProfile, int encoding, int2 source, int2 sourceSize, int pitch,
                               int channels, int componentFormat, int swapRedBlue, int packed16, int invert)
{
    float4 colour = layerFetch(pixels, source, sourceSize, pitch, channels, componentFormat, packed16);
    if (swapRedBlue == 1)
        colour = colour.zyxw;
    if (invert == 1)
        colour.xyz = 1.0f - colour.xyz;
    // Plain 8-bit files are decoded by table, without a power per channel; the values are exact.
    const bool table8 = useTable == 0 && encoding == 2 && componentFormat == 0 && packed16 == 0;
    if (useTable == 1) {
        colour.xyz = layerTableLookup(table, colour.xyz);
    } else if (table8) {
        const int3 index = clamp(convert_int3_rte(colour.xyz * 255.0f), 0, 255);
        colour.xyz = (float3)(layerSrgbDecode8[index.x], layerSrgbDecode8[index.y], layerSrgbDecode8[index.z]);
        if (workingProfile != 0)
            colour = srgbToProPhoto(colour);
    } else if (workingProfile == 0) {
        if (encoding == 2)
            colour = srgbDecode4(colour);
        else if (encoding == 1)
            colour = proPhotoToSrgb(colour);
    } else {
        if (encoding == 2)
            colour = srgbToProPhoto(srgbDecode4(colour));
        else if (encoding == 0)
            colour = srgbToProPhoto(colour);
    }
    return colour;
}

__kernel void RenderImage(__write_only image2d_t output, int2 size, __global const uchar *pixels,
                          __read_only image3d_t table, int useTable, int workingProfile, int encoding, int upright,
                          int2 sourceSize, int pitch, int channels, int componentFormat, int swapRedBlue,
                          int packed16, int invert, int pixelOffset)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    // The decoded rows start pixelOffset bytes into the buffer.
    if (pixels != 0)
        pixels += pixelOffset;
    const float4 colour = layerImageColour(pixels, table, useTable, workingProfile, encoding, position, sourceSize,
                                           pitch, channels, componentFormat, swapRedBlue, packed16, invert);
    const int2 target = upright == 0 ? (int2)(position.x, size.y - 1 - position.y) : position;
    write_imagef(output, target, colour);
}

// A picture the device cannot hold at its own resolution, drawn at a lower density and from a window:
// output pixel p stands for stored pixel p + origin of the whole picture at density stored pixels per
// picture pixel, whose grid starts phase (between -1 and 0) of a stored pixel before the picture, and
// is the area average of the picture pixels under it, weighed by how much of each it covers and by
// their alpha; a pixel the picture's edge crosses is covered only in part. size is the picture's
// extent in the output.
__kernel void RenderImageArea(__write_only image2d_t output, int2 size, __global const uchar *pixels,
                              __read_only image3d_t table, int useTable, int workingProfile, int encoding,
                              int upright, int2 sourceSize, int pitch, int channels, int componentFormat,
                              int swapRedBlue, int packed16, int invert, int pixelOffset, int2 origin,
                              float2 density, int2 pictureSize, float2 phase)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    if (pixels != 0)
        pixels += pixelOffset;
    const float2 stored = convert_float2(position + origin) + phase;
    const float2 start = stored / density;
    const float2 end = (stored + 1.0f) / density;
    const float2 from = fmax(start, 0.0f);
    const float2 to = fmin(end, convert_float2(pictureSize));
    const int2 first = convert_int2(floor(from));
    const int2 last = min(convert_int2(ceil(to)), pictureSize);
    float4 sum = (float4)(0.0f);
    float area = 0.0f;
    for (int y = first.y; y < last.y; ++y) {
        const float wy = fmin((float)(y + 1), to.y) - fmax((float)y, from.y);
        // Rows of a top-down source (the placeholders) are read from the other end.
        const int row = upright == 0 ? pictureSize.y - 1 - y : y;
        for (int x = first.x; x < last.x; ++x) {
            const float w = wy * (fmin((float)(x + 1), to.x) - fmax((float)x, from.x));
            const float4 colour =
                layerImageColour(pixels, table, useTable, workingProfile, encoding, (int2)(x, row), sourceSize,
                                 pitch, channels, componentFormat, swapRedBlue, packed16, invert);
            sum += (float4)(colour.xyz * colour.w, colour.w) * w;
            area += w;
        }
    }
    // The part of the stored pixel the picture covers: all of it but at the picture's edges.
    const float2 covered = (to - from) / (end - start);
    float4 colour = (float4)(0.0f);
    if (area > 0.0f && sum.w > 0.0f)
        colour = (float4)(sum.xyz / sum.w, clamp(sum.w / area * covered.x * covered.y, 0.0f, 1.0f));
    write_imagef(output, position, colour);
}

// A picture turned on the canvas, drawn on the canvas's own grid: output pixel p is the canvas render pixel
// p + origin, the area average of the picture under it, weighed by the picture's alpha, taken along lines
// lines across the pixel, each through the picture's pixels it crosses by the length it runs in each; a
// pixel the picture's edge crosses is covered only in part.
__kernel void RenderImageTurned(__write_only image2d_t output, int2 size, __global const uchar *pixels,
                                __read_only image3d_t table, int useTable, int workingProfile, int encoding,
                                int upright, int2 sourceSize, int pitch, int channels, int componentFormat,
                                int swapRedBlue, int packed16, int invert, int pixelOffset, int2 origin,
                                float4 toLayerX, float4 toLayerY, int2 pictureSize, int lines)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    if (pixels != 0)
        pixels += pixelOffset;
    const float2 corner = convert_float2(position + origin);
    // Along a line across the canvas pixel the picture point moves by step.
    const float2 step = (float2)(toLayerX.x, toLayerY.x);
    // Most of the box around a turned picture lies beside it: a canvas pixel whose corners all lie beyond
    // one of the picture's sides shows nothing of it.
    const float2 down = (float2)(toLayerX.y, toLayerY.y);
    const float2 start = (float2)(dot(toLayerX.xy, corner) + toLayerX.z, dot(toLayerY.xy, corner) + toLayerY.z);
    const float2 low = fmin(fmin(start, start + step), fmin(start + down, start + step + down));
    const float2 high = fmax(fmax(start, start + step), fmax(start + down, start + step + down));
    if (any(high <= (float2)(0.0f)) || any(low >= convert_float2(pictureSize))) {
        write_imagef(output, position, (float4)(0.0f));
        return;
    }
    float4 sum = (float4)(0.0f);
    for (int line = 0; line < lines; ++line) {
        const float2 q = (float2)(corner.x, corner.y + ((float)line + 0.5f) / (float)lines);
        const float2 from = (float2)(dot(toLayerX.xy, q) + toLayerX.z, dot(toLayerY.xy, q) + toLayerY.z);
        // The picture's pixels the line crosses, in order, each by the share of the line within it.
        int2 cell = convert_int2(floor(from));
        const int2 direction = (int2)(step.x >= 0.0f ? 1 : -1, step.y >= 0.0f ? 1 : -1);
        const float2 across = (float2)(step.x != 0.0f ? 1.0f / fabs(step.x) : INFINITY,
                                       step.y != 0.0f ? 1.0f / fabs(step.y) : INFINITY);
        float2 next = (float2)(step.x != 0.0f ? ((float)(cell.x + (direction.x > 0 ? 1 : 0)) - from.x) / step.x : INFINITY,
                               step.y != 0.0f ? ((float)(cell.y + (direction.y > 0 ? 1 : 0)) - from.y) / step.y : INFINITY);
        float t = 0.0f;
        // A line crosses no more pixels than its length along each axis, and one more each way.
        const int crossings = (int)ceil(fabs(step.x)) + (int)ceil(fabs(step.y)) + 2;
        for (int crossing = 0; crossing < crossings && t < 1.0f; ++crossing) {
            const float end = fmin(fmin(next.x, next.y), 1.0f);
            if (all(cell >= (int2)(0)) && all(cell < pictureSize)) {
                const int row = upright == 0 ? pictureSize.y - 1 - cell.y : cell.y;
                const float4 colour =
                    layerImageColour(pixels, table, useTable, workingProfile, encoding, (int2)(cell.x, row), sourceSize,
                                     pitch, channels, componentFormat, swapRedBlue, packed16, invert);
                sum += (float4)(colour.xyz * colour.w, colour.w) * (end - t);
            }
            if (next.x < next.y) {
                cell.x += direction.x;
                next.x += across.x;
            } else {
                cell.y += direction.y;
                next.y += across.y;
            }
            t = end;
        }
    }
    float4 colour = (float4)(0.0f);
    if (sum.w > 0.0f)
        colour = (float4)(sum.xyz / sum.w, clamp(sum.w / (float)lines, 0.0f, 1.0f));
    write_imagef(output, position, colour);
}

__kernel void RenderText(__write_only image2d_t output, int2 size, __global const uchar *coverage, int pitch,
                         float4 colour)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    const float a = (float)coverage[(size_t)position.y * (size_t)pitch + (size_t)position.x] / 255.0f;
    write_imagef(output, (int2)(position.x, size.y - 1 - position.y), (float4)(colour.xyz, a * colour.w));
}

__kernel void RenderAdjustment(__write_only image2d_t output, int2 size, __read_only image2d_t backdrop)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (layerOutside(position, size, output))
        return;
    write_imagef(output, position, layerTexel(backdrop, position));
}

__kernel void MaskApply(__write_only image2d_t output, __read_only image2d_t input, __global const ushort *mask,
                        int mode, int2 size)
{
    const int2 position = (int2)(get_global_id(0), get_global_id(1));
    if (position.x >= get_image_width(output) || position.y >= get_image_height(output))
        return;
    const bool inside = position.x < size.x && position.y < size.y;
    const float m = inside ? (float)mask[(size_t)position.y * (size_t)size.x + (size_t)position.x] / 65535.0f : 0.0f;
    const float4 colour = layerTexel(input, position);
    float4 result;
    switch (mode) {
    case 1: result = (float4)(m, m, m, 1.0f); break;
    case 2: result = mix(colour, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.8f * m); break;
    case 3: result = colour; break;
    case 4: result = (float4)(colour.xyz, m); break;
    default: result = (float4)(colour.xyz, colour.w * m); break;
    }
    write_imagef(output, position, result);
}

__kernel void EffectMask(__read_only image2d_t input, __read_only image2d_t output, __global const ushort *mask,
                         __write_only image2d_t result, int2 offset, int2 inputSize, int2 maskSize, float2 ratio,
                         int mode)
{
    const int2 q = (int2)(get_global_id(0), get_global_id(1));
    if (q.x >= get_image_width(result) || q.y >= get_image_height(result))
        return;
    const float2 p = (convert_float2(q) + 0.5f) * ratio - convert_float2(offset);
    const float2 limit = convert_float2(inputSize) + 0.5f * ratio;
    float4 before = (p.x < limit.x && p.y < limit.y) ? read_imagef(input, layerLinearSampler, p) : (float4)(0.0f);
    float4 after = layerTexel(output, q);
    const bool inside = q.x < maskSize.x && q.y < maskSize.y;
    const float m = inside ? (float)mask[(size_t)q.y * (size_t)maskSize.x + (size_t)q.x] / 65535.0f : 0.0f;
    before.xyz *= before.w;
    after.xyz *= after.w;
    float4 mixed;
    switch (mode) {
    case 1: mixed = (float4)(m, m, m, 1.0f); break;
    case 2: mixed = mix(before, (float4)(1.0f, 0.0f, 0.0f, 1.0f), 0.8f * m); break;
    case 3: mixed = before; break;
    default: mixed = mix(before, after, m); break;
    }
    if (mixed.w != 0.0f)
        mixed.xyz /= mixed.w;
    write_imagef(result, q, mixed);
}

__kernel void CopyDownsampledAnistropic(__read_only image2d_t input, __write_only image2d_t output, int2 steps,
                                        float2 factor)
{
    const int2 q = (int2)(get_global_id(0), get_global_id(1));
    const int2 outputSize = (int2)(get_image_width(output), get_image_height(output));
    if (q.x >= outputSize.x || q.y >= outputSize.y)
        return;
    const int n = max(steps.x, steps.y);
    const int2 direction = steps.x > steps.y ? (int2)(1, 0) : (steps.x < steps.y ? (int2)(0, 1) : (int2)(0, 0));
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < n; ++i) {
        const int2 at = q + direction * i;
        if (at.x < outputSize.x && at.y < outputSize.y)
            sum += read_imagef(input, layerLinearSampler, (convert_float2(at) + 0.5f) / factor);
    }
    write_imagef(output, q, sum / (float)max(n, 1));
}
