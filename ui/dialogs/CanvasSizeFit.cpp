/*
 * Checks a canvas size against a memory budget and the device's longest sides and, when either is
 * exceeded, asks the user to accept a smaller size of the same shape.
 */
#include "ui/dialogs/CanvasSizeFit.h"

#include "render/CanvasLimit.h"
#include "ui/widgets/MessageDialog.h"
#include "ui/widgets/TransientWindow.h"

#include <QDialogButtonBox>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint64 canvasBytesPerPixel = 16;

} // namespace

// Solves width * height * 16 = memory with height = width / ratio. For 20000 x 10000 and 100000000
// bytes the ratio is 2, which gives 3535 x 1767. Cutting off the fractions keeps the result under
// the budget.
void proposeCanvasSizeForGpuMemory(int width, int height, quint64 availableMemory, int *newWidth, int *newHeight)
{
    const float ratio = float(width) / float(height);
    const float memory = float(availableMemory);
    const int proposedWidth = int(std::sqrt(memory * ratio / float(canvasBytesPerPixel)));
    const int proposedHeight = int(float(proposedWidth) / ratio);
    *newWidth = std::max(1, proposedWidth);
    *newHeight = std::max(1, proposedHeight);
}

CanvasSizeFit fitCanvasSizeToGpuMemory(QWidget *parent, int width, int height, quint64 availableMemory)
{
    CanvasSizeFit result;
    result.width = width;
    result.height = height;
    if (width <= 0 || height <= 0)
        return result;
    // Widened before multiplying: 20000 x 10000 pixels need 3200000000 bytes, too many for a
    // 32-bit int.
    const quint64 required = quint64(width) * quint64(height) * canvasBytesPerPixel;
    const bool fitsMemory = availableMemory == 0 || required <= availableMemory;
    // A side longer than the device draws is proposed smaller alike.
    const QSize drawn = CanvasLimit::ofDevice().largestLike(QSize(width, height));
    if (fitsMemory && drawn == QSize(width, height))
        return result;

    int newWidth = drawn.width();
    int newHeight = drawn.height();
    if (!fitsMemory) {
        proposeCanvasSizeForGpuMemory(width, height, availableMemory, &newWidth, &newHeight);
        // Both candidates have the asked shape, so the smaller one meets both limits.
        if (newWidth > drawn.width() || newHeight > drawn.height()) {
            newWidth = drawn.width();
            newHeight = drawn.height();
        }
    }

    auto *question = new MessageDialog(parent);
    TransientWindow::makeWindowModal(question);
    question->setTitle(QObject::tr("Invalid canvas size"));
    question->setMessage(QObject::tr("Requested canvas size is too large in comparison with available GPU memory. "
                                     "Do you want to scale down while keeping the aspect ratio (%1x%2)?")
                             .arg(newWidth)
                             .arg(newHeight));
    question->setButtons(QDialogButtonBox::Yes | QDialogButtonBox::Cancel);
    question->setPrimaryButton(QDialogButtonBox::Yes);
    question->exec();
    // Read before the dialog is deleted. Any answer but Yes counts as declined.
    const bool accepted = question->buttonRole() == QDialogButtonBox::YesRole;
    delete question;

    if (accepted) {
        result.outcome = CanvasSizeFit::Accepted;
        result.width = newWidth;
        result.height = newHeight;
    } else {
        result.outcome = CanvasSizeFit::Declined;
    }
    return result;
}
