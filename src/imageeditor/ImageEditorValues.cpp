/*
 * Gives the two extern objects of the header their single definition.
 */
#include "imageeditor/ImageEditorValues.h"

ImageEditorValues IE;
ImageEditorFields IEFields;
