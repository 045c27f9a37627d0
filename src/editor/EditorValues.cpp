/*
 * Defines ED, the single instance that the header declares extern.
 */
#include "editor/EditorValues.h"

EditorValues ED;
