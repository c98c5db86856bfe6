// The project's addresses and the one way the windows open a link: only
// web (http, https) and mail (mailto) addresses reach the desktop's
// opener, as an address, never through a shell.
#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

inline constexpr char kWebSite[] = "https://www.quorvex.org/";
inline constexpr char kSupportMail[] = "support@quorvex.org";

// Opens the address with the desktop's default program; false (nothing
// opened) for an empty address or any other scheme.
bool OpenWebOrMailLink(const QString& address);
// Places the window at the centre of its screen's free area (the auxiliary
// windows open centred on the desktop, whatever their owner).
void CentreOnDesktop(QWidget* window);
// The decorative picture of the About, update and password windows.
QPixmap ProductPicture(const QSize& size);
