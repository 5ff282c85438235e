/*
 * Blurs by running box passes back and forth between two images. All the work is queued in the
 * constructor, with one kernel shared by the passes and only its images and direction changing
 * between them. Large radii use a kernel launched per line, small ones a kernel launched per
 * pixel.
 */
#include "CLGaussianBlur.h"

#include "CLImagePingPong.h"
#include "PluginRenderAPI.h"

#include <QString>

#include <algorithm>

CLGaussianBlur::CLGaussianBlur(PluginRenderAPI *api, CLImagePingPong &images, int width, int height, float radius,
                               int direction, bool clampEdges)
{
    // The negated test also catches a NaN radius. The current image then stays as it was.
    if (!(radius > 0.0f) || width <= 0 || height <= 0)
        return;
    const float boxRadius = radius * 0.5f;
    const bool sliding = radius >= slidingWindowRadius;
    cl_kernel kernel = api->createKernel(QStringLiteral("common/GaussianBlur"),
                                         sliding ? QStringLiteral("FastBoxBlur") : QStringLiteral("BruteForceBoxBlur"));
    api->setKernelArg(kernel, 2, boxRadius);
    api->setKernelArg(kernel, 4, width, height);
    api->setKernelArg(kernel, 5, clampEdges ? 1 : 0);

    size_t groupSize = 0;
    if (sliding) {
        api->kernelWorkGroupInfo(kernel, CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, sizeof(groupSize), &groupSize,
                                 nullptr);
        if (groupSize == 0)
            groupSize = 32;
        // The device's preferred multiple, or 32 where the query gives nothing, is capped at 64
        // work items.
        groupSize = std::min<size_t>(groupSize, 64);
    }

    const auto pass = [&](int vertical) {
        // Set anew for each pass, since the swap after the previous one has exchanged the two
        // images.
        api->setKernelArg(kernel, 0, images.current());
        api->setKernelArg(kernel, 1, images.target());
        api->setKernelArg(kernel, 3, vertical);
        if (sliding) {
            // One work group per line: with groups of 32, a vertical pass over a 1920 pixel wide
            // area launches 32 x 1920 items, 32 to each column.
            const size_t global[2] = {groupSize, size_t(vertical ? width : height)};
            const size_t local[2] = {groupSize, 1};
            api->executeKernel(kernel, 2, global, local, nullptr);
            images.swap();
            // The next pass reads the image this one writes, so it must not start earlier.
            api->enqueueBarrier();
        } else {
            api->executeKernel(kernel, width, height);
            images.swap();
        }
    };
    for (int round = 0; round < 2; ++round) {
        if (direction != Horizontal)
            pass(1);
        if (direction != Vertical)
            pass(0);
    }
}
