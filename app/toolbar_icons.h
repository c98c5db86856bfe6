// The pictures of the main window's tool bar: one list for the enabled look
// (the SVGs under icons/toolbar) and one for the disabled look (the same
// pictures in washed-out grey), by picture number.
#pragma once

#include <QIcon>
#include <QImage>

// An icon whose Disabled mode shows DisabledToolbarPicture; a null icon for
// a number without a picture.
QIcon ToolbarIcon(int picture);
// The enabled picture at 56 x 56.
QImage ToolbarPicture(int picture);
// Grey, light and half transparent: visibly not available.
QImage DisabledToolbarPicture(int picture);
