// The TagLib peer of bench_tageditor: a small program that writes the same ten
// fields and replaces the cover of every MP3 file named in a list, as a user's
// own TagLib program would. It prints the seconds its loop took and its own
// peak memory.
//   bench_tageditor_taglib <cover.jpg> <values file> <list file>
// The values file holds ten lines: year, track, album, artist, comment, genre,
// original artist, encoded by, copyright, composer.
#include "../common/ChildRun.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const char *path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TagLib::String ts(const std::string &s) { return TagLib::String(s, TagLib::String::UTF8); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s cover.jpg values list\n", argv[0]);
        return 2;
    }
    std::ifstream coverFile(argv[1], std::ios::binary);
    const std::string cover((std::istreambuf_iterator<char>(coverFile)), std::istreambuf_iterator<char>());
    const std::vector<std::string> v = lines(argv[2]);
    const std::vector<std::string> files = lines(argv[3]);
    if (v.size() < 10 || cover.empty())
        return 2;
    const TagLib::ByteVector picture(cover.data(), unsigned(cover.size()));

    const auto start = std::chrono::steady_clock::now();
    for (const std::string &path : files) {
        TagLib::MPEG::File f(path.c_str(), false);
        TagLib::ID3v2::Tag *t = f.ID3v2Tag(true);
        t->setYear(unsigned(std::stoul(v[0])));
        t->setTrack(unsigned(std::stoul(v[1])));
        t->setAlbum(ts(v[2]));
        t->setArtist(ts(v[3]));
        t->setComment(ts(v[4]));
        t->setGenre(ts(v[5]));
        TagLib::PropertyMap props = t->properties();
        props.replace("ORIGINALARTIST", ts(v[6]));
        props.replace("ENCODEDBY", ts(v[7]));
        props.replace("COPYRIGHT", ts(v[8]));
        props.replace("COMPOSER", ts(v[9]));
        t->setProperties(props);
        t->removeFrames("APIC");
        auto *p = new TagLib::ID3v2::AttachedPictureFrame;
        p->setMimeType("image/jpeg");
        p->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        p->setPicture(picture);
        t->addFrame(p);
        if (!f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3)) {
            std::fprintf(stderr, "cannot save %s\n", path.c_str());
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.4f peak_kb=%ld\n", seconds, benchrun::ownPeakKb());
    return 0;
}
