#include "frontend/Programa.h"

int main(int argc, char** argv) {
    return travio::ExecutarPrograma(argc, argv);
}
