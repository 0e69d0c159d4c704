/* The linker script of the DOS program: a small-model MZ .EXE.
 *
 * The file holds a 32-byte header, the code and the initialised data. The
 * code segment starts at the load segment and runs from offset 0; the data
 * segment starts at the first paragraph after the code, and holds the
 * constants, the initialised data, the zeroed data and the stack, so that
 * SS = DS = ES. No segment fixups are needed: the start-up code finds the
 * data segment from CS and the header's SS, both relative to the load
 * segment. Code and data each have their own 64 KB, both from offset 0. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 8192;

SECTIONS
{
  /* The MZ header; every field in paragraphs, pages or bytes as DOS reads
   * it. */
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                 /* "MZ" */
    SHORT(__file_size % 512)                      /* bytes in the last page */
    SHORT((__file_size + 511) / 512)              /* 512-byte pages */
    SHORT(0)                                      /* no relocations */
    SHORT(2)                                      /* header paragraphs */
    SHORT((__data_end - __load_end + 15) / 16)    /* paragraphs needed beyond the image */
    SHORT((__data_end - __load_end + 15) / 16)    /* and no more: EXEC needs the rest */
    SHORT(__data_paragraph)                       /* SS, relative to the load segment */
    SHORT(__stack_top)                            /* SP */
    SHORT(0)                                      /* checksum, unused */
    SHORT(_start)                                 /* IP */
    SHORT(0)                                      /* CS, relative */
    SHORT(0x1C)                                   /* relocation table offset */
    SHORT(0)                                      /* overlay number */
    . = 32;
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_size = SIZEOF(.text);
  __data_paragraph = __code_size / 16;

  .data 0 : AT(32 + __code_size)
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(2);
  }
  __load_end = SIZEOF(.data);
  __file_size = 32 + __code_size + SIZEOF(.data);

  .bss SIZEOF(.data) (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_top = __bss_end + STACK_SIZE;
  __data_end = __stack_top;
  ASSERT(__code_size <= 0x10000, "the code does not fit its 64 KB segment")
  ASSERT(__data_end <= 0xFFF0, "data and stack do not fit their 64 KB segment")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors) }
}
