// The GDM module: read, checked, loaded and mended.
#include "platform/music_module.h"

#include <mikmod.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/gdm_check.h"
#include "platform/gdm_format.h"
#include "platform/music_state.h"

namespace platform::music::detail {

std::uint16_t LoadModule(dos::Handle file, std::uint32_t position, ModuleHeaderBytes& header,
                         MODULE*& module) {
    // The size is known before anything is read: a module larger than the cap is refused without
    // holding any of it.
    std::uint64_t fileBytes = 0;
    if (dos::FileSize(file, fileBytes) != 0 || dos::Seek(file, position) != 0) return kCorrupt;
    const std::uint64_t moduleBytes = fileBytes > position ? fileBytes - position : 0;
    if (moduleBytes > kMaxModuleBytes) return kNoMemory;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(moduleBytes));
    std::size_t got = 0;
    if (dos::Read(file, bytes.data(), bytes.size(), got) != 0) return kCorrupt;
    bytes.resize(got);
    const auto textAt = [&](std::size_t at, std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(bytes.data()) + at, text.size()) ==
               text;
    };
    if (bytes.size() < gdm::kMagicText.size() || !textAt(gdm::kMagic, gdm::kMagicText))
        return kBadFormat;
    if (bytes.size() < gdm::kHeaderBytes) return kCorrupt;
    std::copy_n(bytes.begin(), gdm::kHeaderBytes, header.begin());
    if (!textAt(gdm::kSecondMagic, gdm::kSecondMagicText)) return kBadFormat;
    if (ModuleDefect(bytes) != nullptr) return kCorrupt;

    MODULE* loaded = Player_LoadMem(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), 64, 0);
    if (loaded == nullptr) {
        switch (MikMod_errno) {
            case MMERR_NOT_A_MODULE:
                return kBadFormat;
            case MMERR_OUT_OF_MEMORY:
                return kNoMemory;
            case MMERR_SAMPLE_TOO_BIG:
            case MMERR_LOADING_SAMPLEINFO:
            case MMERR_UNKNOWN_WAVE_TYPE:
                return kBadSamples;
            default:
                return kCorrupt;
        }
    }
    // libmikmod maps most GDM pan values wrongly; take the header's 0..15 (16 = surround) again.
    for (int ch = 0; ch < loaded->numchn && ch < gdm::kChannelSlots; ++ch) {
        const std::uint8_t pan = header[gdm::kPanMap + ch];
        if (pan <= gdm::kMaxPan) loaded->panning[ch] = static_cast<UWORD>(pan * 17);
        if (pan == gdm::kSurroundPan) loaded->panning[ch] = PAN_SURROUND;
    }
    // A loop may end one past its sample, as the original tracker wrote them; libmikmod's mixer
    // would play that byte past the sample.
    for (int i = 0; i < loaded->numsmp; ++i) {
        SAMPLE& sample = loaded->samples[i];
        if (sample.loopend > sample.length) sample.loopend = sample.length;
    }
    loaded->wrap = 1;  // background music: start again at the end
    loaded->loop = 1;  // and follow jumps back
    module = loaded;
    return 0;
}

}  // namespace platform::music::detail
