// The reply handler of kind-1 boxes (USB product 0xFE02). Such a box is
// served for firmware transfers only: nothing is sent when the link opens,
// and every packet that arrives goes to the current firmware step, without
// the magic test, the status reply or the wait dialog's pacing of kind 0.
#include "protocol/Firmware.h"
#include "protocol/Session.h"

namespace mx {

void registerKind1Handler(Session& s)
{
    s.registerKindHandler(1, [&s] {
        const uint32_t step = s.dialogueStep;
        // Any other step (0 included) ignores the packet.
        if (FirmwareTransfer::isKind1Step(step))
            s.firmware().step(step, 1);
        s.buf.clearReplyCode();
        s.ui().showLinkState(s.linkFlags, s.dialogueStep);
    });
}

} // namespace mx
