// Placeholder until the real build step lands: emits empty tables.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string out = argv[2];
  std::ofstream(out + "/embedded_blob.bin", std::ios::binary);
  std::ofstream(out + "/embedded_blob.S") << ".section .note.GNU-stack,\"\",@progbits\n";
  std::ofstream(out + "/embedded_tables.cpp")
      << "#include \"manifest/embedded_files.h\"\n"
         "namespace corvane::manifest {\n"
         "const EmbeddedTables& embedded_tables() { static const EmbeddedTables t{}; return t; }\n"
         "}\n";
}
