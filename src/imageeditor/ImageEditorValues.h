#pragma once
#include <QString>
#include <cstdint>
#include <optional>

// The cover image editor's program-wide values: kept for the program's run, never
// stored. The text settings are shared by the "Add Text" dialog and the editor.
struct ImageEditorValues {
    int16_t ResizeHeight = 0, ResizeWidth = 0;   // last sizes typed for Resize
    QString ImageOpenFolder;                     // start folder of the Open dialog

    QString ImageText;
    QString ImageTextFont;                       // empty: the dialog shows and takes "Arial"
    int16_t ImageTextSize = 0;                   // points; 0: the dialog shows and takes 28
    int16_t ImageTextBold = 0;                   // 1 bold
    std::optional<int32_t> ImageTextColour;      // Windows colour values; unset draws black
    std::optional<int32_t> ImageShadowColour;
    int16_t ImageTextStyle = 0;                  // 0 standard, 1 shadow, 2 water mark
};

// The editor window's own fields: the window is made anew at each opening, these
// stay from one opening to the next.
struct ImageEditorFields {
    int16_t flgPlaceText = 0;                    // 1 while a drawn text follows the mouse
    int32_t PicHeight = 0, PicWidth = 0;         // as last read by Resize, Undo or Open
    int16_t SelStartX = 0, SelStartY = 0;        // picture pixel where the selection started
    int16_t SelEndX = 0, SelEndY = 0;            // picture pixel at the drag's last move
    int16_t DragMouseX = 0, DragMouseY = 0;      // control pixel where the selection started
    int16_t flgDragging = 0;
    int16_t CropHeight = 0, CropWidth = 0;       // the size last passed to Crop
};

extern ImageEditorValues IE;
extern ImageEditorFields IEFields;
