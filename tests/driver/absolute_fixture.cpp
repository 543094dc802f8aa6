// Not a driver: a link that the packer must refuse. A default-visibility symbol is reached
// through the GOT, which the link turns into an absolute address in the code (or keeps as a GOT
// when relaxing is off); neither can be relocated by the loader.
extern "C" {
int counter = 0;
void driverEntry() {
    ++counter;
}
}
