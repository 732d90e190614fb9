// Program entry. The main window arrives with the window layer; until then this only says so.
#include <cstdio>

int main()
{
    std::puts("Vodra: built; the main window is not there yet.");
    return 0;
}
