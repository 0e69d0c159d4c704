# The DOS program's interrupt handlers and its calls of BIOS and DOS
# services. The compiler's -m16 code keeps 32-bit frames (calll/retl, four
# bytes a stacked argument); an interrupt handler is entered with a 16-bit
# frame and any DS, so these are written here, in assembly. Every vector
# taken over is put back by UnhookInterrupts, which every way out of the
# program calls.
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

# Timer (interrupt 08h, 18.2 times a second): counts the tick, raises the
# attention flag, and goes on to the handler found at start-up.
TimerHandler:
        pushw   %ds
        pushw   %ax
        movw    %cs:gDataSegment, %ax
        movw    %ax, %ds
        addl    $1, gTimerTicks
        movb    $1, gAttention
        popw    %ax
        popw    %ds
        ljmp    *%cs:oldTimer

# Keyboard intercept (interrupt 15h, service 4Fh, called by the keyboard
# interrupt with the scan code in AL before the key is stored): while the
# trap key is enabled, its scan code with exactly its shift state (the
# flag byte at 0040:0017 as it stands now, either Shift counting as both,
# Scroll Lock and Insert left out) is taken out of the input (carry clear)
# and the trap falls due.
KeyboardIntercept:
        cmpb    $0x4F, %ah
        jne     2f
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
        clc
        lret    $2                      # the key is dropped: carry clear
1:      popw    %bx
        popw    %ds
2:      ljmp    *%cs:oldKeyboardIntercept

# Ctrl+Break (interrupt 1Bh) and Ctrl+C (interrupt 23h): nothing, so that
# DOS never ends the program with its handlers still in place.
BreakHandler:
        iret

# Critical error (interrupt 24h): the error code (low byte of DI) is kept
# for the failing DOS call, which is told to fail (AL = 3), so that no
# "Abort, Retry" prompt appears and the program's own error trap decides.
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
        iret

# Divide error (interrupt 00h): the processor's fault, with the vectors
# still ours. They are put back, the message shown, and the program ends
# with status 1, so that no handler is left pointing into freed memory.
DivideErrorHandler:
        movw    %cs:gDataSegment, %ax
        movw    %ax, %ds
        movw    %ax, %ss
        movw    $__stack_top, %sp
        movzwl  %sp, %esp
        calll   UnhookInterrupts
        pushw   %cs
        popw    %ds
        movw    $divideMessage, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21
divideMessage:
        .ascii  "\r\nDivision by zero\r\n$"

# ---- Hooking ----------------------------------------------------------------

        .globl HookInterrupts
HookInterrupts:
        pushal
        pushw   %es
        pushw   %ds
        cmpb    $0, %cs:hooked
        jne     9f
        movb    $0x00, %al
        movw    $oldDivide, %di
        call    save
        movb    $0x08, %al
        movw    $oldTimer, %di
        call    save
        movb    $0x15, %al
        movw    $oldKeyboardIntercept, %di
        call    save
        movb    $0x1B, %al
        movw    $oldBreak, %di
        call    save
        movb    $0x23, %al
        movw    $oldCtrlC, %di
        call    save
        movb    $0x24, %al
        movw    $oldCritical, %di
        call    save
        pushw   %cs
        popw    %ds
        movw    $0x2500, %ax
        movw    $DivideErrorHandler, %dx
        int     $0x21
        movw    $0x2508, %ax
        movw    $TimerHandler, %dx
        int     $0x21
        movw    $0x2515, %ax
        movw    $KeyboardIntercept, %dx
        int     $0x21
        movw    $0x251B, %ax
        movw    $BreakHandler, %dx
        int     $0x21
        movw    $0x2523, %ax
        movw    $BreakHandler, %dx
        int     $0x21
        movw    $0x2524, %ax
        movw    $CriticalErrorHandler, %dx
        int     $0x21
        movb    $1, %cs:hooked
9:      popw    %ds
        popw    %es
        popal
        retl

# The vector AL into CS:DI (offset, segment).
save:
        movb    $0x35, %ah
        int     $0x21
        movw    %bx, %cs:(%di)
        movw    %es, %cs:2(%di)
        ret

        .globl UnhookInterrupts
UnhookInterrupts:
        pushal
        pushw   %ds
        cmpb    $0, %cs:hooked
        je      9f
        movb    $0x00, %al
        movw    $oldDivide, %di
        call    restore
        movb    $0x08, %al
        movw    $oldTimer, %di
        call    restore
        movb    $0x15, %al
        movw    $oldKeyboardIntercept, %di
        call    restore
        movb    $0x1B, %al
        movw    $oldBreak, %di
        call    restore
        movb    $0x23, %al
        movw    $oldCtrlC, %di
        call    restore
        movb    $0x24, %al
        movw    $oldCritical, %di
        call    restore
        movb    $0, %cs:hooked
9:      popw    %ds
        popal
        retl

# Vector AL back from CS:DI; DS is left changed (the caller restores it).
restore:
        movb    $0x25, %ah
        movw    %cs:(%di), %dx
        movw    %cs:2(%di), %ds
        int     $0x21
        movw    %cs:gDataSegment, %dx
        movw    %dx, %ds
        ret

        .balign 4
oldDivide:              .long 0
oldTimer:               .long 0
oldKeyboardIntercept:   .long 0
oldBreak:               .long 0
oldCtrlC:               .long 0
oldCritical:            .long 0
savedSp:                .word 0
hooked:                 .byte 0

        .section .note.GNU-stack, "", @progbits
