#pragma once

namespace veltrane {

// Lowers the calling thread's scheduling priority once, so that background work (photo
// encoding, draft writes) leaves the cores to the main thread when a frame is due.
void lowerThisThreadsPriority();

} // namespace veltrane
