#pragma once
// Command and reply codes of the box protocol.
#include "link/Wire.h"

#include <cstdint>

namespace mx {

namespace cmd {
constexpr uint32_t Identify = 0x0001;
constexpr uint32_t FwMainBegin = 0x0011;
constexpr uint32_t FwMainChunk = 0x0012;
constexpr uint32_t FwMainEnd = 0x0013;
constexpr uint32_t FwMainVerify = 0x0014;
constexpr uint32_t FwLoaderBegin = 0x0015;
constexpr uint32_t FwLoaderChunk = 0x0016;
constexpr uint32_t FwLoaderEnd = 0x0017;
constexpr uint32_t FwProbe = 0x0090;
constexpr uint32_t FwLargeBegin = 0x0091;
constexpr uint32_t FwLargeChunk = 0x0092;
constexpr uint32_t FwLargeEnd = 0x0093;
constexpr uint32_t ReadIdentity = 0x6001;
constexpr uint32_t ReadStatus = 0x6002;
constexpr uint32_t ReadPicture = 0x6003;
constexpr uint32_t ReadWall = 0x6004;
constexpr uint32_t ReadPip = 0x6005;
constexpr uint32_t ReadEdid = 0x6006;
constexpr uint32_t ReadBlendEdges = 0x6007;
constexpr uint32_t ReadBlendColour = 0x6008;
constexpr uint32_t ReadBlendOffset = 0x6009;
constexpr uint32_t ReadBlendCorners = 0x600A;
constexpr uint32_t ReadEdgeMask = 0x600B;
constexpr uint32_t ReadWarpHalf = 0x600C;
constexpr uint32_t ReadWarpTypes = 0x600D;
constexpr uint32_t PrepareWarpRead = 0x600E;
constexpr uint32_t ReadGridLevels = 0x600F;
constexpr uint32_t ApplySettings = 0x6010;
constexpr uint32_t StatusPoll = 0x601F;
constexpr uint32_t NetworkConfig = 0x6020;
constexpr uint32_t SelectWindow = 0x6050;
constexpr uint32_t Setting = 0x6100;
constexpr uint32_t LoadProfile = 0x6101;
constexpr uint32_t ResetAll = 0x6102;
constexpr uint32_t FactoryReset = 0x6103;
constexpr uint32_t WindowParam = 0x6120;
constexpr uint32_t Cursor = 0x6200;
constexpr uint32_t TestPattern = 0x6201;
constexpr uint32_t RawGridLevel = 0x6202;
constexpr uint32_t BlackLevel = 0x6210;
constexpr uint32_t BlendCorner = 0x6211;
constexpr uint32_t EdgeMask = 0x6212;
constexpr uint32_t WarpPointX = 0x62A3;
constexpr uint32_t WarpPointY = 0x62A4;
constexpr uint32_t WarpCornerX = 0x62A8;
constexpr uint32_t WarpCornerY = 0x62A9;
constexpr uint32_t WarpCurveX = 0x62AC;
constexpr uint32_t WarpCurveY = 0x62AD;
constexpr uint32_t BlockWrite = 0x7010;
constexpr uint32_t BlockCommit = 0x7011;
constexpr uint32_t K306Read = 0x8000;
constexpr uint32_t Reboot = 0x12345678;
} // namespace cmd

namespace reply {
constexpr uint32_t Status = 0x601F;
constexpr uint32_t CornerX = 0x62A8;
constexpr uint32_t CornerY = 0x62A9;
constexpr uint32_t Applied = 0x8888;
} // namespace reply

// Marker of the identity reply that tells a K306 box (reply bytes 20, 21).
constexpr uint8_t kK306Marker0 = 0x77;
constexpr uint8_t kK306Marker1 = 0x88;

// USB identity of the boxes: the one table that enumeration, DeviceKind and
// the generated udev rule (tools/udevrule) all read.
constexpr uint16_t kUsbVendor = 0x0416;
constexpr uint16_t kPidMain1 = 0xF002;
constexpr uint16_t kPidMain2 = 0xF003;
constexpr uint16_t kPidKind1 = 0xFE02;
constexpr uint16_t kPidKind2 = 0xFE01;

struct UsbProduct {
    uint16_t product;
    int kind;          // DeviceKind of a box with this product ID
    const char* what;  // for people: the udev rule's comments, diagnostics
};
inline constexpr UsbProduct kUsbProducts[] = {
    {kPidMain1, 0, "video processor"},
    {kPidMain2, 0, "video processor"},
    {kPidKind1, 1, "box served for firmware only"},
    {kPidKind2, 2, "box whose replies are not handled"},
};

// DeviceKind for a USB product ID, or -1 when the ID is not one of ours.
constexpr int deviceKindForProduct(uint16_t pid)
{
    for (const UsbProduct& p : kUsbProducts)
        if (p.product == pid)
            return p.kind;
    return -1;
}

// LinkFlags bits.
namespace lf {
constexpr uint32_t LinkUp = 0x0001;
constexpr uint32_t Refresh = 0x0002;
constexpr uint32_t WaitDialog = 0x0008;
constexpr uint32_t Rebooting = 0x0010;
constexpr uint32_t ReducedBlend = 0x0020;  // ModelCode "L" variant seen
constexpr uint32_t ReShow = 0x0040;
constexpr uint32_t UserChange = 0x0080;
constexpr uint32_t StatusPending = 0x0100;
constexpr uint32_t TimerStopped = 0x0200;
constexpr uint32_t NetworkPending = 0x0400;
} // namespace lf

} // namespace mx
