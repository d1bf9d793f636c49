// Placeholder until the file, name and drive services land.
void init_dos_services() {}
