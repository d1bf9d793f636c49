// The DOS side's set-up for a run: drives and the current drive, the int 21h handle table and
// handler, the expanded-memory manager, the printer channel, and the interrupt vectors that the
// program owns beside the DOS originals that ExchangeVectors puts back around a child, and the
// work for ends that the program's own exit handling does not see.
#include "platform/pc/dos.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/ems.h"
#include "platform/pc/machine.h"
#include "platform/pc/printer.h"

void init_dos_services() {
  init_drives();
  install_dos_interrupt();
  reset_ems(ems_pages_from_environment());
  reset_printer();
  open_printer_channel();
  // A running child goes first, so that nothing uses the scratch file when it is removed.
  add_fatal_signal_service(end_child_on_fatal_signal);
  add_fatal_signal_service(remove_scratch_file_on_fatal_signal);
  add_end_service(remove_scratch_file_at_end);
  for (size_t i = 0; i < exchanged_vector_count; ++i) {
    const uint8_t v = exchanged_vectors[i];
    const uint32_t at = linear_address(0, uint16_t(v * 4));
    poke_word(at, uint16_t(v * 4));
    poke_word(at + 2, program_handlers_segment);
    dos.saved_vectors[i] = far_pointer(dos_data_segment, uint16_t(dos_handlers_offset + v * 4));
  }
}
