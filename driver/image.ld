/* The driver image, linked at 0 so that addresses are image offsets. The header must come
   first; data and read-only data follow; the code sits on pages of its own so that the loader
   can make it read+execute and everything else read+write; .bss closes the image. */
ENTRY(driverEntry)

SECTIONS
{
    . = 0;
    .header : { KEEP(*(.header)) }
    .data : {
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    . = ALIGN(4096);
    __code_start = .;
    .text : { *(.text .text.*) }
    . = ALIGN(4096);
    __code_end = .;
    .bss : {
        *(.bss .bss.*)
        *(COMMON)
    }
    __image_end = .;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
