#include "ThemeGen.h"
namespace themegen {
bool WriteWindowPictures(const std::string&) { return true; }
}
