#include "launcher/launcher.hpp"

int main() { return launcher::run(); }
