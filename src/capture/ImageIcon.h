#pragma once

#include <QIcon>
#include <QImage>

namespace capture {

// An icon over one picture that becomes a pixmap only when it is drawn, at the size drawn: a listing
// hands every application's icon over without converting pictures on the main thread first.
QIcon imageIcon(QImage image);

} // namespace capture
