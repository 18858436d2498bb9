// The TPDFDrawing component itself; both libraries carry it (the desktop one as the
// placeholder without drawing operations).

#include "android/PDFDrawing.h"

namespace korvel {

TPDFDrawing::TPDFDrawing(TComponent* AOwner) : TComponent(AOwner), FVersion("1.0.0") {}

}  // namespace korvel
