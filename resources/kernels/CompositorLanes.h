// The pixels of a row that one work item of the compositor's kernels takes, each channel of them held in
// one vector: read by the kernels' source (it includes this file) and by the compositor, which sizes the
// kernels' ranges by it. An include guard rather than #pragma once, which the OpenCL compiler warns about
// in a program.
#ifndef COMPOSITOR_LANES_H
#define COMPOSITOR_LANES_H

#define COMPOSITOR_LANES 8

#endif
