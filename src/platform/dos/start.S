# Start-up code of the DOS program. DOS enters at CS:0 of the code segment
# with DS = ES = the program segment prefix and SS:SP at the top of the data
# segment (both set from the .EXE header). Here the data segment is made
# DS and ES, the zeroed data cleared, the constructors of static objects
# run, and DosMain called; it never returns.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        cld
        # A 386 or newer: an 8086 keeps FLAGS bits 12-15 set, a 286 in real
        # mode keeps them clear. Nothing 32-bit may run before this.
        pushfw
        popw    %ax
        movw    %ax, %cx
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      no386
        orw     $0xF000, %cx
        pushw   %cx
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        jz      no386
        andw    $0x0FFF, %cx
        pushw   %cx
        popfw
        movw    %cs, %ax
        addw    $__data_paragraph, %ax
        movw    %es, %bx                # the program segment prefix
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:gDataSegment   # for the interrupt handlers
        # Zero the .bss.
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, gPspSegment
        # The compiler's code addresses through 32-bit registers: their high
        # halves must be zero in real mode.
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b
2:      calll   DosMain
        movw    $0x4C01, %ax            # not reached: DosMain ends the program
        int     $0x21

no386:  pushw   %cs
        popw    %ds
        movw    $no386Message, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
no386Message:
        .ascii  "ZYNTRAPLEX needs a 386 or newer processor.\r\n$"

# The data segment, kept in the code segment so that an interrupt handler,
# entered with any DS, can find it.
        .globl gDataSegment
        .balign 2
gDataSegment:
        .word   0

        .section .note.GNU-stack, "", @progbits
