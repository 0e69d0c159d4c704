# The DOS program's interrupt handlers and its calls of BIOS and DOS
# services. The compiler's -m16 code keeps 32-bit frames (calll/retl, four
# bytes a stacked argument); an interrupt handler is entered with a 16-bit
# frame and any DS, so these are written here, in assembly. Every vector
# taken over is put back by UnhookInterrupts, which every way out of the
# program calls, unless another program took it over after ours.
        .code16
        .text

# void CallInterrupt(uint8_t number, Registers* regs)
# Registers: ax bx cx dx si di ds es flags, 16 bits each. DS is handed in
# only as our own; what the service gives back in DS is stored. Of the
# flags only the carry is handed in (the keyboard intercept expects it set).
        .globl CallInterrupt
CallInterrupt:
        pushal
        pushw   %ds
        pushw   %es
        movb    40(%esp), %al
        movb    %al, %cs:1f+1           # the service number into the INT
        jmp     0f                      # and past what the processor fetched
0:      movl    44(%esp), %esi
        pushw   %si
        btw     $0, 16(%si)             # the carry flag as given (MOV keeps it)
        movw    0(%si), %ax
        movw    2(%si), %bx
        movw    4(%si), %cx
        movw    6(%si), %dx
        movw    10(%si), %di
        movw    14(%si), %es
        movw    8(%si), %si
        movw    %sp, %cs:savedSp
1:      int     $0
        # Some DOS versions leave SS:SP changed after EXEC: ours again
        # (a move to SS holds interrupts off for the next instruction).
        movw    %cs:gDataSegment, %ss
        movw    %cs:savedSp, %sp
        pushfw
        pushw   %si
        pushw   %ds
        movw    %cs:gDataSegment, %si
        movw    %si, %ds
        movw    %sp, %si
        movw    6(%si), %si             # the Registers pointer pushed above
        movw    %ax, 0(%si)
        movw    %bx, 2(%si)
        movw    %cx, 4(%si)
        movw    %dx, 6(%si)
        movw    %di, 10(%si)
        movw    %es, 14(%si)
        popw    12(%si)
        popw    8(%si)
        popw    16(%si)
        addw    $2, %sp
        popw    %es
        popw    %ds
        popal
        retl

# ---- Handlers -------------------------------------------------------------
#
# A handler that hands the interrupt on to the one found before it, and so
# to the drivers hooked behind that, keeps the 32-bit registers and FS and
# GS around the call: the program's code keeps values in all of them, and a
# driver written for 16 bits keeps only the low halves it uses.

# Timer (interrupt 08h, 18.2 times a second): counts the tick, raises the
# attention flag, and calls the handler found at start-up.
TimerHandler:
        pushw   %ds
        pushw   %ax
        movw    %cs:gDataSegment, %ax
        movw    %ax, %ds
        addl    $1, gTimerTicks
        movb    $1, gAttention
        popw    %ax
        popw    %ds
        pushal
        pushw   %fs
        pushw   %gs
        pushfw
        lcall   *%cs:oldTimer
        popw    %gs
        popw    %fs
        popal
        iret

# Whether the scan code in AL is the trap key while it is enabled, with
# exactly its shift state (the flag byte at 0040:0017 as it stands now,
# either Shift counting as both, Scroll Lock and Insert left out): then
# the trap falls due and the carry is set; else it is clear.
TrapKey:
        pushw   %ds
        pushw   %bx
        movw    %cs:gDataSegment, %bx
        movw    %bx, %ds
        cmpb    $0, gTrapEnabled
        je      1f
        cmpb    gTrapScan, %al
        jne     1f
        pushw   %ds
        movw    $0x40, %bx
        movw    %bx, %ds
        movb    0x17, %bl
        popw    %ds
        andb    $0x6F, %bl
        testb   $0x03, %bl
        jz      0f
        orb     $0x03, %bl
0:      cmpb    gTrapShift, %bl
        jne     1f
        movb    $1, gTrapPending
        movb    $1, gAttention
        popw    %bx
        popw    %ds
        stc
        ret
1:      popw    %bx
        popw    %ds
        clc
        ret

# Keyboard intercept (interrupt 15h, service 4Fh, called by the keyboard
# interrupt with the scan code in AL and the carry set before the key is
# stored), where the BIOS has it: the trap key is taken out of the input
# (carry clear); every other key goes on to the intercept found at
# start-up, whose AL and carry come back. The other services go on
# untouched.
KeyboardIntercept:
        cmpb    $0x4F, %ah
        je      1f
        ljmp    *%cs:oldKeyboard
1:      call    TrapKey
        jnc     2f
        clc
        lret    $2                      # the key is dropped: carry clear
2:      pushal
        pushw   %fs
        pushw   %gs
        stc                             # the key as the BIOS handed it on
        pushfw
        lcall   *%cs:oldKeyboard
        movw    %sp, %bp
        movw    %ax, 32(%bp)            # AL as it came back, into the saved EAX
        popw    %gs
        popw    %fs
        popal
        lret    $2                      # with the carry as it came back

# Keyboard interrupt (interrupt 09h), where the BIOS has no keyboard
# intercept: the scan code read from the keyboard's data port (where the
# BIOS reads it again); the trap key is taken here, the interrupt ended at
# the interrupt controller and the BIOS never called, so that it never
# reaches the keyboard buffer; every other key goes on to the BIOS.
KeyboardInterrupt:
        pushw   %ax
#ifdef ZX_DOS_SCRIPT
        # The test build: the scan code its script types, in place of the
        # data port's.
        pushw   %ds
        movw    %cs:gDataSegment, %ax
        movw    %ax, %ds
        movb    gScriptScanCode, %al
        popw    %ds
#else
        inb     $0x60, %al
#endif
        call    TrapKey
        jnc     1f
        movb    $0x20, %al              # end of interrupt
        outb    %al, $0x20
        popw    %ax
        iret
1:      popw    %ax
        pushal
        pushw   %fs
        pushw   %gs
        pushfw
        lcall   *%cs:oldKeyboard
        popw    %gs
        popw    %fs
        popal
        iret

# Ctrl+Break (interrupt 1Bh, called by the keyboard interrupt with the
# BIOS's break flag set) and Ctrl+C (interrupt 23h): the break flag (bit 7
# of 0040:0071) cleared and nothing else, so that DOS never ends the
# program with its handlers still in place, nor acts on the break later.
BreakHandler:
        pushw   %ds
        pushw   %ax
        movw    $0x40, %ax
        movw    %ax, %ds
        andb    $0x7F, 0x71
        popw    %ax
        popw    %ds
        iret

# Critical error (interrupt 24h): the error code (low byte of DI) is kept
# for the failing DOS call, whose actions DOS allows are in AH (bit 3
# fail, bit 5 ignore). DOS is told to fail the call (AL = 3) where it
# allows that, and otherwise to go on as if nothing had failed (AL = 0), so
# that no "Abort, Retry" prompt appears and the program's own error trap
# decides on the code kept. Where DOS allows neither, DOS would end the
# program itself with only its own vectors back: the program ends here
# instead, through its own way out.
CriticalErrorHandler:
        pushw   %ds
        pushw   %bx
        movw    %cs:gDataSegment, %bx
        movw    %bx, %ds
        movw    %di, %bx
        movb    %bl, gCriticalCode
        movb    $1, gCriticalRaised
        popw    %bx
        popw    %ds
        movb    $3, %al
        testb   $0x08, %ah
        jnz     1f
        movb    $0, %al
        testb   $0x20, %ah
        jnz     1f
        movw    $1, %ax                 # EndOnFault's device error
        jmp     FaultEnd
1:      iret

# Divide error (interrupt 00h): the processor's fault, with the vectors
# still ours.
DivideErrorHandler:
        xorw    %ax, %ax                # EndOnFault's divide error
        # Falls through.

# The end of a fault (AX: which), entered from its handler with any stack
# and registers: the program's own stack afresh, and the program's way out
# for faults (EndOnFault), which puts every vector back and ends with
# status 1, so that no handler is left pointing into freed memory. After a
# critical error its first DOS call, above service 0Ch, makes DOS itself
# again.
FaultEnd:
        movw    %cs:gDataSegment, %bx
        movw    %bx, %ss                # holds interrupts off for the next instruction
        movw    $__stack_top, %sp
        movw    %bx, %ds
        movw    %bx, %es
        movzwl  %sp, %esp
        xorl    %ebp, %ebp
        cld
        sti
        movzwl  %ax, %eax
        pushl   %eax
        calll   EndOnFault

# ---- Hooking ----------------------------------------------------------------

# The vectors taken over, an entry each: the vector's number, whether DOS
# itself puts it back when the program ends (23h and 24h, from the program
# segment prefix), our handler, and the vector found (offset, segment). The
# keyboard's entry is the intercept's, or the keyboard interrupt's where
# the BIOS has no intercept (gKeyboardIntercept 0).
        .balign 4
vectors:
        .byte   0x00, 0
        .word   DivideErrorHandler
        .long   0
        .byte   0x08, 0
        .word   TimerHandler
oldTimer:
        .long   0
keyboardEntry:
        .byte   0x15, 0
        .word   KeyboardIntercept
oldKeyboard:
        .long   0
        .byte   0x1B, 0
        .word   BreakHandler
        .long   0
        .byte   0x23, 1
        .word   BreakHandler
        .long   0
        .byte   0x24, 1
        .word   CriticalErrorHandler
        .long   0
vectorsEnd:

        .globl HookInterrupts
HookInterrupts:
        pushal
        pushw   %es
        pushw   %ds
        cmpb    $0, %cs:hooked
        jne     9f
        cmpb    $0, gKeyboardIntercept
        jne     0f
        movb    $0x09, %cs:keyboardEntry
        movw    $KeyboardInterrupt, %cs:keyboardEntry+2
0:      pushw   %cs
        popw    %ds
        movw    $vectors, %si
1:      movb    $0x35, %ah
        movb    (%si), %al
        int     $0x21
        movw    %bx, 4(%si)
        movw    %es, 6(%si)
        movb    $0x25, %ah
        movb    (%si), %al
        movw    2(%si), %dx
        int     $0x21
        addw    $8, %si
        cmpw    $vectorsEnd, %si
        jb      1b
        movb    $1, hooked
9:      popw    %ds
        popw    %es
        popal
        retl

# Every vector back as it was found, where it still points at our handler.
# One that another program took over after ours stays as it is, ours
# chained behind it (putting it back would cut that program off); its
# number is noted in gVectorsLeft. 23h and 24h are put back all the same,
# as DOS puts them back.
        .globl UnhookInterrupts
UnhookInterrupts:
        pushal
        pushw   %es
        pushw   %ds
        cmpb    $0, %cs:hooked
        je      9f
        movw    %cs:gDataSegment, %ax
        movw    %ax, %ds
        movw    $vectors, %si
1:      cmpb    $0, %cs:1(%si)
        jne     3f
        movb    $0x35, %ah
        movb    %cs:(%si), %al
        int     $0x21
        movw    %es, %ax
        movw    %cs, %dx
        cmpw    %dx, %ax
        jne     2f
        cmpw    %cs:2(%si), %bx
        je      3f
2:      movzbw  gVectorsLeftCount, %bx
        movb    %cs:(%si), %al
        movb    %al, gVectorsLeft(%bx)
        incb    gVectorsLeftCount
        jmp     4f
3:      pushw   %ds
        movb    $0x25, %ah
        movb    %cs:(%si), %al
        movw    %cs:4(%si), %dx
        movw    %cs:6(%si), %ds
        int     $0x21
        popw    %ds
4:      addw    $8, %si
        cmpw    $vectorsEnd, %si
        jb      1b
        movb    $0, %cs:hooked
9:      popw    %ds
        popw    %es
        popal
        retl

savedSp:                .word 0
hooked:                 .byte 0

        .section .note.GNU-stack, "", @progbits
