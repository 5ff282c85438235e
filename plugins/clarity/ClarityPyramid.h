#pragma once

#include <CL/cl.h>

#include <QSize>
#include <QVector>

class PluginRenderAPI;

// A Gaussian and a Laplacian chain of equal level sizes. Level 0 of each chain is given (or made by
// the pyramid); each further level halves the previous one and is added only while both of its
// dimensions exceed 2. The pyramid releases the images it made.
class ClarityPyramid
{
public:
    // Every level's size for a level-0 image of size.
    static QVector<QSize> levelSizes(QSize size);

    enum Chains { GaussianOnly, GaussianAndLaplacian };

    // Level 0 images made by the pyramid when gaussian0 or laplacian0 is null. A GaussianOnly
    // pyramid has no Laplacian images: only buildGaussian applies to it.
    ClarityPyramid(PluginRenderAPI *api, QSize size, cl_mem gaussian0, cl_mem laplacian0,
                   Chains chains = GaussianAndLaplacian);
    ~ClarityPyramid();
    ClarityPyramid(const ClarityPyramid &) = delete;
    ClarityPyramid &operator=(const ClarityPyramid &) = delete;

    int levels() const { return m_sizes.size(); }
    QSize size(int level) const { return m_sizes.at(level); }
    cl_mem gaussian(int level) const { return m_gaussian.at(level); }
    cl_mem laplacian(int level) const { return m_laplacian.at(level); }

    // Every Gaussian level above 0 from the one below it.
    void buildGaussian();

    // The Gaussian chain from level 0, then every Laplacian level, the coarsest one a copy of the
    // coarsest Gaussian level. A failed copy is reported through the render interface.
    void build();
    // Collapses the pyramid into image, which takes the place of Gaussian level 0 meanwhile; the
    // Gaussian levels above 0 are overwritten.
    void reconstruct(cl_mem image);

    // A float image of at least two rows: the render interface makes a one-row image
    // one-dimensional, which the two-dimensional kernels cannot take.
    static cl_mem createImage(PluginRenderAPI *api, QSize size, cl_channel_order order);

private:
    PluginRenderAPI *m_api = nullptr;
    QVector<QSize> m_sizes;
    QVector<cl_mem> m_gaussian;
    QVector<cl_mem> m_laplacian;
    QVector<cl_mem> m_owned;
};
