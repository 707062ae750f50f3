// imgconv: turns the picture sources under assets/ into the bytes the magazine copies to text
// memory. The build runs it with --cpp; people run it with --preview to look at a picture.
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/files.h"
#include "tools/imgconv/picture.h"

namespace {

constexpr std::string_view kUsage =
    "usage: imgconv --cpp OUT.cpp FILE.pic...  write one C++ source defining every picture\n"
    "       imgconv --preview FILE.pic         show the picture in a 24-bit colour terminal\n"
    "       imgconv --check FILE.pic...        only check the sources\n";

// A picture source is a screenful of text; this bounds what the tool holds.
constexpr std::size_t kMaxSourceBytes = 1u << 20;

// Reads and parses one source; on failure prints the error and returns false.
bool Load(const std::string& path, imgconv::Picture& picture) {
    std::string text;
    if (const std::string why = tools::ReadRegularFile(path, kMaxSourceBytes, text); !why.empty()) {
        std::cerr << path << ": cannot be read: " << why << "\n";
        return false;
    }
    std::string error;
    if (!imgconv::ParsePicture(text, path, picture, error)) {
        std::cerr << error << '\n';
        return false;
    }
    return true;
}

// Loads every source, refusing two pictures of the same name.
bool LoadAll(const std::vector<std::string>& paths, std::vector<imgconv::Picture>& pictures) {
    std::set<std::string> names;
    for (const std::string& path : paths) {
        imgconv::Picture picture;
        if (!Load(path, picture)) return false;
        if (!names.insert(picture.name).second) {
            std::cerr << path << ":1: picture name '" << picture.name << "' is used twice\n";
            return false;
        }
        pictures.push_back(std::move(picture));
    }
    return true;
}

bool WriteFile(const std::string& path, std::string_view data) {
    if (const std::string why = tools::WriteFileAtomically(path, data); !why.empty()) {
        std::cerr << path << ": cannot be written: " << why << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode = args.empty() ? "" : args[0];
    std::vector<imgconv::Picture> pictures;

    if (mode == "--cpp" && args.size() >= 3) {
        if (!LoadAll({args.begin() + 2, args.end()}, pictures)) return 1;
        return WriteFile(args[1], imgconv::WriteCppSource(pictures)) ? 0 : 1;
    }
    if (mode == "--preview" && args.size() == 2) {
        if (!LoadAll({args[1]}, pictures)) return 1;
        std::cout << imgconv::WritePreview(pictures[0]) << std::flush;
        return std::cout ? 0 : 1;
    }
    if (mode == "--check" && args.size() >= 2) {
        return LoadAll({args.begin() + 1, args.end()}, pictures) ? 0 : 1;
    }
    std::cerr << kUsage;
    return 2;
}
