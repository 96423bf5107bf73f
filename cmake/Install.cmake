# Installation and the CMake package of the library.
