#pragma once
// What several benchmarks share: a view port that ignores everything (the
// benchmarks measure the core) and profiles as users make them.

#include <string>

#include "app/view_port.h"
#include "profiles/profile_store.h"

namespace cvk::bench {

// Profiles with a name, a configuration and a signature with its strokes
// and text.
inline CProfileList manyProfiles(int count, const std::string& prefix)
{
    CProfileList list;
    const std::u16string text = u"Med v\u00e4nliga h\u00e4lsningar\r\n\u00c5sa \u00d6berg";
    for (int i = 0; i < count; ++i) {
        CProfileClass p;
        p.name = prefix + std::to_string(i);
        for (size_t k = 0; k < p.configuration.size(); ++k)
            p.configuration[k] = static_cast<uint8_t>(k * 7 + static_cast<size_t>(i));
        for (size_t k = 0; k < text.size(); ++k) {
            p.signatureText[k] = text[k];
            p.signature[k] = static_cast<uint8_t>(4 + k % 30);
            p.signature[256 + k] = k % 3 ? 0 : 2;
        }
        list.push_back(p);
    }
    return list;
}

class QuietView : public IViewPort {
public:
    void postCommand(int) override {}
    void beep(int, int) override {}
};

}  // namespace cvk::bench
