#include "u_vodra_ana.h"

void TAnaForm::MenuOlustur() { }
