#include "ShellFixture.h"
#include "core/ImageList.h"

bool showsPicture(const PictureButton *b, int index)
{
    return b->picture().toImage() == ImageList::picture(index, b->size()).toImage();
}
