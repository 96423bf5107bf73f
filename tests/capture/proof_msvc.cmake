# The Visual Studio examples built as an MSVC-model host build makes them
# (tests/consumer/msvc_consumer.cmake), against this build tree: its header,
# DATA5813.lib and DATA5813.dll laid out as the installed tree has them.
#   cmake -DINCLUDE=<include dir> -DLIB=<DATA5813.lib> -DDLL=<DATA5813.dll>
#         -DOUT=<directory> -DCONSUMER=<msvc_consumer.cmake> and its
#         EXAMPLES STANDIN CLANG LLD_LINK DLLTOOL WINDOWS_H -P proof_msvc.cmake
cmake_minimum_required(VERSION 3.20)
set(PREFIX ${OUT}-tree)
file(REMOVE_RECURSE ${PREFIX})
file(MAKE_DIRECTORY ${PREFIX}/lib ${PREFIX}/bin)
file(COPY ${INCLUDE} DESTINATION ${PREFIX})
file(COPY ${LIB} DESTINATION ${PREFIX}/lib)
file(COPY ${DLL} DESTINATION ${PREFIX}/bin)
include(${CONSUMER})
