// imgconv: turns the picture sources under assets/ into the bytes the magazine copies to text
// memory. The build runs it with --cpp; people run it with --preview to look at a picture.
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/imgconv/picture.h"

namespace {

constexpr std::string_view kUsage =
    "usage: imgconv --cpp OUT.cpp FILE.pic...  write one C++ source defining every picture\n"
    "       imgconv --preview FILE.pic         show the picture in a 24-bit colour terminal\n"
    "       imgconv --check FILE.pic...        only check the sources\n";

// Reads and parses one source; on failure prints the error and returns false.
bool Load(const std::string& path, imgconv::Picture& picture) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << path << ": cannot open\n";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    if (!imgconv::ParsePicture(text.str(), path, picture, error)) {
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
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    if (!out) {
        std::cerr << path << ": cannot write\n";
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
