#pragma once
// The Vorbis setup header (the third header packet), read as far as its modes: each mode's
// block flag tells an audio packet's block size, and so how many samples it adds. Internal to
// the Ogg reader.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tagscope {

// The block flag of each mode (true: the long block), in order; nullopt where the packet is no
// setup header or does not hold its parts whole and as the format allows them. Channels is the
// identification header's, which the channel coupling's field widths follow.
std::optional<std::vector<bool>> VorbisModeBlockFlags(std::span<const std::uint8_t> Packet,
                                                      unsigned Channels);

// The samples the audio packets whose first bytes are given produce, from the start of the
// stream: the first produces none, each after it a quarter of the block before and a quarter
// of its own. nullopt where one is no audio packet or names no mode. Zero-length packets
// produce nothing.
std::optional<std::int64_t>
VorbisPacketSamples(const std::vector<std::optional<std::uint8_t>>& FirstBytes,
                    const std::vector<bool>& LongBlock, std::uint32_t BlockSize0,
                    std::uint32_t BlockSize1);

}  // namespace tagscope
